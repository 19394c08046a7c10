/*
 * Passes codec calls to one process-wide platform bridge, with a start-up and shut-down around
 * them where needed. The bridge pointer is shared by all the functions and not owned, so an
 * installed bridge has to outlive its use. Loading and PNG saving run on the caller's token or on
 * a start-up made for that one call, while the picture loader needs only the bridge.
 */
#include "imaging/GdipBridge.h"

#include "imaging/PlatformBridge.h"
#include "imaging/cImage32.h"

#include <atomic>

namespace imaging {

namespace {
std::atomic<PlatformBridge*> gBridge{nullptr};
}

PlatformBridge* platformBridge() {
    return gBridge.load();
}
void setPlatformBridge(PlatformBridge* bridge) {
    gBridge = bridge;
}

bool SwitchGDIplus(uint32_t& token, bool shutDown) {
    PlatformBridge* b = platformBridge();
    if (shutDown) {
        if (b && token != 0) b->shutdown(token);
        // A shut-down returns false as well, so its result says nothing about success.
        return false;
    }
    // Token 0 stands for no start-up, so a start-up that yields 0 counts as failed.
    if (b && b->startup(token) && token != 0) return true;
    token = 0;
    return false;
}

bool isGDIplusOk(uint32_t& token, bool keepToken) {
    if (!platformBridge()) return false;
    uint32_t t = 0;
    if (!SwitchGDIplus(t, false)) return false;
    if (keepToken) {
        // A kept start-up becomes the caller's to shut down.
        token = t;
    } else {
        SwitchGDIplus(t, true);
    }
    return true;
}

namespace {
// A start-up made for one call when the caller holds no token.
struct CallStartup {
    uint32_t token = 0;
    bool own = false;
    bool ok = false;
    explicit CallStartup(uint32_t given) {
        if (given != 0) {
            token = given;
            ok = platformBridge() != nullptr;
        } else {
            ok = SwitchGDIplus(token, false);
            own = ok;
        }
    }
    ~CallStartup() {
        // A token that was passed in stays the caller's; only a start-up made here is undone,
        // after the bridge call has returned.
        if (own) SwitchGDIplus(token, true);
    }
};
} // namespace

bool LoadWithGDIplus(const std::string& fileName, ByteView bytes, cImage32& target, uint32_t token) {
    CallStartup s(token);
    if (!s.ok) return false;
    if (!platformBridge()->loadImage(fileName, bytes, target) || !target.Handle()) {
        target.DestroyDIB();
        return false;
    }
    target.setImageType(ImageTypes::Png);
    return true;
}

bool SaveToPNG(const std::string& fileName, std::vector<uint8_t>& outStream, const cImage32& host,
               uint32_t token) {
    if (!host.Handle()) return false;
    CallStartup s(token);
    if (!s.ok) return false;
    return platformBridge()->saveToPng(fileName, outStream, host);
}

bool PictureFromBytes(ByteView bytes, cImage32& target, int32_t& pictureType) {
    PlatformBridge* b = platformBridge();
    if (!b) return false;
    pictureType = 0;
    if (!b->loadPicture(bytes, target, pictureType) || !target.Handle()) {
        target.DestroyDIB();
        return false;
    }
    return true;
}

} // namespace imaging
