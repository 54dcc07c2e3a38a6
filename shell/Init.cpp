/*
 * Runs the shell's start-up step, which registers the icon window.
 */
#include "shell/Init.h"

#include "shell/uIcon.h"

void InitShell() { RegisterIconWindow(); }
