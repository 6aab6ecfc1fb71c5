// The calls a Tessarin dialog makes of an attached component: a failing one
// ends the operation with one message that names the component.
#pragma once

#include "components/interface/component.h"

#include <functional>
#include <string>

// A failing call of an attached component: turned into a ComponentError whose
// text names the component and the member, which ends the operation.
void check_component_call(tessarin::HRESULT result, const std::string& component, const char* member);
// Runs an operation of a dialog; a ComponentError it raises becomes one
// message and ends the operation (what it changed before stays).
void run_component_operation(const std::function<void()>& operation);
