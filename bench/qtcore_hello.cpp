// The floor for the command's start-up: a QtCore program that prints one line.
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::puts("hello 1.0");
    return 0;
}
