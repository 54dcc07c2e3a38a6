// Start-up of the base library.
#pragma once

void InitBase();
