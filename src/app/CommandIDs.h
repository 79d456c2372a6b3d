// The application's command IDs; menus and key presses are built from them.
#pragma once

namespace CommandIDs
{
    // Each value must differ from every other, since the command manager and the key mappings tell
    // commands apart only by this number; related commands share a leading hex group, such as
    // 0x22xx for saving and exporting.
    enum
    {
        settings = 0x1100,
        run = 0x2100,
        variations = 0x2101,
        save = 0x2200,
        saveResults = 0x2201,
        saveAs = 0x2202,
        exportImage = 0x2210,
        open = 0x2300,
        importGrammar = 0x2301,
        newFile = 0x2400,
        speak = 0x2500,
        show = 0x2505,
        present = 0x2506,
        // Undo and redo sit in groups of their own, apart from the 0x41xx–0x43xx group of the seed
        // and live commands below.
        undo = 0x3100,
        redo = 0x3200,
        wrapLines = 0x3300,
        convertToProgram = 0x4100,
        lockSeed = 0x4200,
        setSeed = 0x4201,
        newSeed = 0x4202,
        live = 0x4300,
        about = 0x10101,
        moreInfo = 0x10102
    };
}
