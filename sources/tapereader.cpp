#include "tapereader.h"

TapeReader::Parameters TapeReader::parameters;
