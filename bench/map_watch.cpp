// Starts a program and reports when its first top-level window was mapped on
// the X display (ms from just before the start) and its memory a given time
// after the start (resident and proportional set, from /proc); then ends it.
//   map_watch <after_ms> <program> [args...]
// prints: first_window_ms=<n> rss_kb=<n> pss_kb=<n>

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long memoryKb(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: map_watch <after_ms> <program> [args...]\n");
        return 2;
    }
    const double afterMs = std::atof(argv[1]);
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "map_watch: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(x, xcb_change_window_attributes_checked(x, root, XCB_CW_EVENT_MASK, &mask));

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double mapped = -1;
    pollfd p{xcb_get_file_descriptor(x), POLLIN, 0};
    while (mapped < 0 && nowMs() - start < afterMs) {
        while (std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> e{xcb_poll_for_event(x), &std::free}) {
            if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                mapped = nowMs() - start;
                break;
            }
        }
        if (mapped < 0) poll(&p, 1, 5);
    }
    const double left = afterMs - (nowMs() - start);
    if (left > 0) usleep(static_cast<useconds_t>(left * 1000));
    const long rss = memoryKb(pid, "Rss");
    const long pss = memoryKb(pid, "Pss");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    xcb_disconnect(x);
    std::printf("first_window_ms=%.1f rss_kb=%ld pss_kb=%ld\n", mapped, rss, pss);
    return mapped < 0 ? 1 : 0;
}
