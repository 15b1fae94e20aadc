#pragma once
// Read by the layers check as if it were a file of a lower folder (the layers test names which):
// each include below reaches up to a layer that folder does not link, so the check must fail.

#include "app/application.h"
#include "linkui/link_role.h"
#include "logwindow/log_window.h"
