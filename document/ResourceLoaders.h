// The loaders of the kinds held in other files: executables and icon libraries (kind 2), animated
// cursors (4) and resource files (19, 20); and the start-up registrations of the resource code.
#pragma once

void RegisterResourceFileLoaders();
