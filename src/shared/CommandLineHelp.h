// "-h", "--help" and "--version" in both programs: what they print on the
// terminal instead of opening a window. Every other argument keeps its meaning.
#pragma once

#include <string>
#include <vector>

// The text to print when a whole argument asks for help ("-h", "--help": the
// usage) or the version ("--version": the version line); empty otherwise.
std::string HelpOrVersionText(
    const std::vector<std::string>& arguments, const std::string& usage, const std::string& versionLine);
// The build's compiled-in hash ("mirelpondvandolin_<commit>"); empty without one.
std::string GetBuildHashResource();
