#pragma once
// A child process that runs the program's own path to the screen: a form built through the model,
// shown by the Qt view on the platform the program would choose. It prints the window's handle
// and the platform's name, then runs until it is ended.

#include <string>

namespace desktop::testing {

int RunModelForm(char* program, const std::string& title);

}  // namespace desktop::testing
