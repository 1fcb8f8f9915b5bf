// The GDI+ session token as the program hands it along between its images, codecs and controls.
#pragma once
#include <basetsd.h>

// 0 = no shared session (each GDI+ operation starts and ends its own), any other value = GDI+ runs for the
// program and is never shut down by the operation that uses it.
using GdiplusToken = ULONG_PTR;
// The shared session belongs to another container's guard window.
constexpr GdiplusToken kForeignGdiplusSession = ~GdiplusToken{0};
