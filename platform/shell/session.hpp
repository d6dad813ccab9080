// The host's services that the libraries call by name: the window framework,
// dialogs, figures, and the commands that drive them from the command window.
#pragma once

#include <functional>
#include <string>

#include "windows.hpp"

namespace shell {

// Registers the host functions of the window framework (idempotent).
void install_host_services();

// A window's control by its tag; an error naming both when there is none.
Control& control_named(Window& w, const std::string& tag);
// What typein and press do, on a control already found.
void type_into(Control& c, std::u16string text);
void press_control(Window& w, Control& c);

// How pause waits (empty: for Enter on an interactive command window).
void set_pause_wait(std::function<void()> wait);

}  // namespace shell
