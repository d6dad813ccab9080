// The host's services that the libraries call by name: the window framework,
// dialogs, figures, and the commands that drive them from the command window.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <poll.h>

#include "windows.hpp"

namespace shell {

// Registers the host functions of the window framework (idempotent).
void install_host_services();

// A window's control by its tag; an error naming both when there is none.
Control& control_named(Window& w, const std::string& tag);
// What typein and press do, on a control already found.
void type_into(Control& c, std::u16string text);
void press_control(Window& w, Control& c);

// When a pause ends: at a deadline, or (none) when the user says so.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;
// How pause waits (empty: for Enter on an interactive command window).
using PauseWait = std::function<void(Deadline)>;
void set_pause_wait(PauseWait wait);

// Polls fds until one is ready (true) or the deadline passes (false);
// raises "Interrupted." on Ctrl-C or the page's Stop.
bool wait_ready(std::span<pollfd> fds, Deadline until);

}  // namespace shell
