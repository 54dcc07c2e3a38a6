// Start-up of the shell library.
#pragma once

void InitShell();
