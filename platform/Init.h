// Start-up of the platform layer; called first by every main.
#pragma once

void InitPlatform();
