// Command and event ids of the main window.
#ifndef TARVION_IDS_H
#define TARVION_IDS_H

enum
{
    ID_START = 0,
    ID_STOP = 1,
    ID_SETTINGS = 2,
    ID_FFMPEG_PATH = 3,
    ID_ABOUT = 4,
    ID_DEST_FOLDER = 5,
    ID_QUIT = 6,
    ID_CHOOSE_AREA = 7,
    ID_SHOW_POINTER = 8,
    ID_RECORD_SOUND = 9,
    ID_PAUSE = 10,
    ID_REPLAY = 11,       // starts the replay buffer, or stops it
    ID_SAVE_REPLAY = 12,
    // What of the user's input is drawn into the frames.
    ID_SHOW_CLICKS = 20,
    ID_SHOW_KEYS = 21,
    ID_KEYS_SHORTCUTS_ONLY = 22
};

#endif
