// How long an encoder may take to complete its file once its recording has
// ended, before it is taken for hung and ended.
#ifndef TARVION_FINISH_BOUND_H
#define TARVION_FINISH_BOUND_H

#include <chrono>

// A base that covers starting to close the file on a loaded machine, plus a
// tenth of the recording's length: an encoder that fell behind may still
// have frames to encode. At least the base, whatever `recorded` says.
std::chrono::milliseconds FinishBound(std::chrono::milliseconds recorded);

// How long each of the runs that make a GIF from a recording may take
// before it is taken for hung and ended: a base for a loaded machine, plus
// twice the recording's length (a run reads every frame of it, decodes,
// scales and maps it).
std::chrono::milliseconds ConversionBound(std::chrono::milliseconds recorded);

// The bound in whole seconds, rounded up, for the line that tells of it.
int FinishBoundSeconds(std::chrono::milliseconds bound);

#endif
