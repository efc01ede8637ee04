// startup_probe: the time from exec of a program to the mapping of its window titled TITLE, and its memory
// then.
//
// Usage: startup_probe TITLE -- PROGRAM [ARG...]
// Watches the X display (DISPLAY) for windows being mapped, starts PROGRAM, and when a window whose
// title is TITLE is mapped prints "MILLISECONDS RSS_KIB" (wall time since just before exec; resident
// memory of the process at that moment), then ends the program. Exit 1 when it never maps such a
// window within 20 s or ends first.
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace {

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::string Title(xcb_connection_t* x, xcb_window_t window) {
    xcb_intern_atom_reply_t* utf8 =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, 11, "UTF8_STRING"), nullptr);
    xcb_intern_atom_reply_t* netName =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, 12, "_NET_WM_NAME"), nullptr);
    std::string title;
    for (const auto& [property, type] :
         {std::pair{netName ? netName->atom : xcb_atom_t(XCB_ATOM_NONE),
                    utf8 ? utf8->atom : xcb_atom_t(XCB_ATOM_NONE)},
          std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
        if (property == XCB_ATOM_NONE) continue;
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(x, xcb_get_property(x, 0, window, property, type, 0, 256), nullptr);
        if (reply) {
            title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         size_t(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        if (!title.empty()) break;
    }
    std::free(utf8);
    std::free(netName);
    return title;
}

long ResidentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fprintf(stderr, "usage: startup_probe TITLE -- PROGRAM [ARG...]\n");
        return 2;
    }
    const std::string wanted = argv[1];
    // A display server just started may have its socket before it takes connections: try for a while.
    xcb_connection_t* x = nullptr;
    for (const double given = Now(); !x && Now() - given < 5000;) {
        x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(x)) {
            xcb_disconnect(x);
            x = nullptr;
            usleep(20000);
        }
    }
    if (!x) {
        std::fprintf(stderr, "startup_probe: cannot open the display\n");
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[3], argv + 3);
        std::perror("startup_probe: exec");
        _exit(127);
    }
    int result = 1;
    pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
    while (Now() - start < 20000) {
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (!event) {
            if (waitpid(child, nullptr, WNOHANG) == child) {
                std::fprintf(stderr, "startup_probe: %s ended before mapping \"%s\"\n", argv[3],
                             wanted.c_str());
                return 1;
            }
            poll(&fd, 1, 50);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const double mapped = Now();
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (Title(x, map->window) == wanted) {
                std::printf("%.1f %ld\n", mapped - start, ResidentKib(child));
                result = 0;
                std::free(event);
                break;
            }
        }
        std::free(event);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(x);
    return result;
}
