#include "MessageOwner.h"

namespace velt {
namespace {
// Message boxes are shown on the GUI thread only.
QObject* g_owner = nullptr;
} // namespace

MessageOwner::MessageOwner(QObject* owner) : previous_(g_owner)
{
    g_owner = owner;
}

MessageOwner::~MessageOwner()
{
    g_owner = previous_;
}

QObject* MessageOwner::current()
{
    return g_owner;
}

} // namespace velt
