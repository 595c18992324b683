// Screen controls on the clipboard, put there by any program: read back as
// controls within the clipboard's bounds, or refused with ClipboardError.

#include "FuzzSupport.h"

#include "screens/DesignClipboard.h"
#include "screens/DesignProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const std::vector<screens::ClipboardControl> controls = screens::readControls(fuzz::bytes(data, size));
        fuzz::expect(!controls.empty() && int(controls.size()) <= screens::MaxClipboardControls,
                     "a paste holds between one and the most controls");
        for (const screens::ClipboardControl &c : controls) {
            fuzz::expect(screens::hasControl(c.control.type), "a pasted control has a control type");
            fuzz::expect(c.control.width >= 1 && c.control.width <= screens::MaxClipboardCoordinate
                             && c.control.height >= 1 && c.control.height <= screens::MaxClipboardCoordinate,
                         "a pasted control has a possible size");
        }
    } catch (const screens::ClipboardError &) {
    }
    return 0;
}
