// The file commands' shared texts.
#pragma once

// The File > Open filter.
extern const char* const OpenImageFilter;
