// What every Tessarin dialog shares: the texts it shows, how it runs a nested
// dialog, a file choice or a program (which tests replace), the pieces it is
// laid out from, the operand and expression checks, and the message given
// when an attached component fails a call.
#pragma once

#include "tessarin/dialogs/component_calls.h"
#include "tessarin/dialogs/dialog_checks.h"
#include "tessarin/dialogs/dialog_hooks.h"
#include "tessarin/dialogs/dialog_layout.h"
#include "tessarin/dialogs/dialog_texts.h"
