/*
 * Starts and stops GDI+ sessions. isGDIplusOk probes the library and starts a session,
 * StartStopGDIplus does each start or shutdown, and Session either borrows the caller's token or
 * owns one for its lifetime.
 */
#include "codecs/cGDIPlus.h"

#include "codecs/GdiplusApi.h"

bool cGDIPlus::isGDIplusOk() {
    GdiplusToken token = 0;
    return isGDIplusOk(token, false);
}

bool cGDIPlus::isGDIplusOk(GdiplusToken& gdiToken, bool KeepToken) {
    if (!gdip::StartupExported()) return false;
    if (!StartStopGDIplus(gdiToken, false)) return false;
    if (!KeepToken) {
        GdiplusToken running = gdiToken;
        StartStopGDIplus(running, true);
    }
    return true;
}

bool cGDIPlus::StartStopGDIplus(GdiplusToken& token, bool stop) {
    const gdip::Api* api = gdip::Get();
    if (stop) {
        if (api && token != 0) api->GdiplusShutdown(token);
        return false;
    }
    const gdip::StartupInput input;
    if (api && api->GdiplusStartup(&token, &input, nullptr) == gdip::Ok) return true;
    // Zeroed on failure, so a Session's destructor skips the shutdown.
    token = 0;
    return false;
}

cGDIPlus::Session::Session(cGDIPlus& owner, GdiplusToken GlobalToken, bool probe) : owner_(owner) {
    // A running caller session is borrowed; own_ stays 0, so the destructor never shuts it down.
    if (GlobalToken != 0) {
        api_ = gdip::Get();
        return;
    }
    if (probe && !gdip::StartupExported()) return;
    if (owner_.StartStopGDIplus(own_, false)) api_ = gdip::Get();
}

cGDIPlus::Session::~Session() {
    if (own_ != 0) owner_.StartStopGDIplus(own_, true);
}
