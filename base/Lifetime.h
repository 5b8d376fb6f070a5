#pragma once
// "A callback may destroy its owner": the one guard for it. An object keeps
// a Lifetime member; a callback it hands out (or a loop that calls out)
// holds a Watch and asks it before touching the object again. The watch
// goes false when the object is destroyed, or when it renews its lifetime
// to make the callbacks of earlier work stale.
//
//   engine.submit(request, lifetime_.guard([this](const Outcome& o) { answered(o); }));
//
//   const auto watch = lifetime_.watch();
//   done(result);                 // may delete this
//   if (!watch) return;

#include <memory>
#include <utility>

namespace velt {

class Lifetime {
public:
    class Watch {
    public:
        bool alive() const { return flag_ && *flag_; }
        explicit operator bool() const { return alive(); }

    private:
        friend class Lifetime;
        explicit Watch(std::shared_ptr<const bool> flag) : flag_(std::move(flag)) {}
        std::shared_ptr<const bool> flag_;
    };

    Lifetime() = default;
    ~Lifetime() { *flag_ = false; }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    Watch watch() const { return Watch(flag_); }
    // Every watch handed out so far goes false; later ones watch on.
    void renew()
    {
        *flag_ = false;
        flag_ = std::make_shared<bool>(true);
    }
    // f, called only while this lifetime (as it is now) lasts.
    template <typename F>
    auto guard(F f) const
    {
        return [watch = watch(), f = std::move(f)](auto&&... args) {
            if (watch) f(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<bool> flag_ = std::make_shared<bool>(true);
};

} // namespace velt
