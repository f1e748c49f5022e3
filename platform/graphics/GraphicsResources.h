#pragma once
// Where the graphics layer finds its files.

#include <string>

// The Resources folder of the bundle that holds this code, ending in "/"; empty when unknown.
std::string BundleResourcePath();
// The interface font (Roboto Regular): the bundle's copy, else the system's.
const char* InterfaceFontPath();
