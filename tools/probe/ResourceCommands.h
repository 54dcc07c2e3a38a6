// The probe's views of icons held in other files: every image of every group of an executable
// with its group's name, every image of every animated-cursor frame with its frame number, the
// "anih" header and lists of an ANI file, and writing ANI and RES files.
#pragma once

#include <string>
#include <vector>

class TAdvancedIcon;
class TIconProject;

// Kinds 2 and 4: fills Project with the images and Suffixes with each image's line ending
// (" group=NAME", " hotspot=X,Y frame=N"); false for other kinds.
bool ProbeLoadResourceKinds(const std::string& file, int kind, TIconProject& project,
                            std::vector<std::string>& suffixes);
// KEY=VALUE lines: frames, steps, width, height, bits, planes, rate, flags, rates, sequence.
void ProbeAni(const std::string& file);
// Whether OUT's extension is one of ani and res.
bool ProbeIsResourceOutput(const std::string& output);
// OUT.ani: one frame per image at the default rate; OUT.res: the images and their group "1".
void ProbeConvertResource(const TAdvancedIcon& icon, bool cursor, const std::string& output);
