// The program's only road to GDI+, which is optional at run time. Keeps no state between calls.
#pragma once
#include <windows.h>

// A GDI+ session token as the program hands it along: 0 = no shared session (each operation starts and ends
// its own), any other value = GDI+ runs for the program and is never shut down by the bridge.
using GdiplusToken = ULONG_PTR;
// The shared session belongs to another container's guard window.
constexpr GdiplusToken kForeignGdiplusSession = ~GdiplusToken{0};

class cGDIPlus {
public:
    // True when "gdiplus.dll" exports GdiplusStartup and a session starts. The session's token is written to
    // gdiToken; without KeepToken the session is shut down again at once.
    bool isGDIplusOk();
    bool isGDIplusOk(GdiplusToken& gdiToken, bool KeepToken = false);

    // Starts a session into token (token 0 and false when GDI+ refuses), or with stop shuts the token's session
    // down (when the token is not 0) and returns false.
    bool StartStopGDIplus(GdiplusToken& token, bool stop);
};
