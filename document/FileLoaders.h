// The loader table: for each sniffed file kind, the routine that adds a file's images to a
// document. The program's open routine and the probe both go through it, so a file opens the
// same way everywhere; the document window adds only what needs a dialog.
#pragma once

#include <string>

class TIconProject;

// Pictures wider or taller than this pass through the size question in the document window.
inline constexpr int LargePictureSide = 256;

struct TFileLoadRequest {
  std::string FileName;
  int Kind = 0;           // as DetectFileKind gives it
  int Sub = 0;
  int LibraryIndex = -1;  // icon libraries: the icon to take (0 when negative)
};

// Adds the images of one file to Project, each picture at its own size up to the program's
// limit. Raises with the reader's message when the file is damaged.
using TFileKindLoader = void (*)(const TFileLoadRequest& Request, TIconProject& Project);

// Registered at start-up by the libraries that read each kind; a later registration replaces an
// earlier one.
void RegisterFileKindLoader(int Kind, TFileKindLoader Loader);
// nullptr when no loader is registered for Kind.
TFileKindLoader FindFileKindLoader(int Kind);

// Sniffs FileName and runs the loader of its kind; kinds with no loader of their own go to the
// loader of kind 0 (by extension) when one is registered. Raises "Can't found image in file: %s"
// for a file too big to sniff, a file under 4 bytes, or a kind nobody reads. Returns the number
// of images added.
int LoadFileIntoProject(const std::string& FileName, TIconProject& Project,
                        int LibraryIndex = -1);

// The loaders of the kinds the document library reads itself (ICO, CUR, BMP, PNG, ICPR).
void RegisterDocumentFileLoaders();
