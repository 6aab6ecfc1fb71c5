#include "velmo/engine/settings.h"

namespace velmo {

void Settings::reset_to_defaults() {
    const Settings defaults;
    watchdog = defaults.watchdog;
    powerup = defaults.powerup;
    codeProtect = defaults.codeProtect;
    cfg = defaults.cfg;
    spinVal = defaults.spinVal;
    portVal = defaults.portVal;
    portString = defaults.portString;
    configWord = defaults.configWord;
    checkForCable = defaults.checkForCable;
    Version1 = defaults.Version1;
    useSpinVal = defaults.useSpinVal;
    IgnoreHEXFuse = defaults.IgnoreHEXFuse;
    Verify = defaults.Verify;
    BrownOut = defaults.BrownOut;
    LVP = defaults.LVP;
    PICtype = defaults.PICtype;
    maxPICmemory = defaults.maxPICmemory;
    acceptStopProgramming = defaults.acceptStopProgramming;
}

}  // namespace velmo
