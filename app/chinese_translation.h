#pragma once

// The interface is Chinese whatever the machine's locale: Qt's own texts (the open-file dialog,
// the buttons of message boxes, the context menu of a cell editor) come from Qt's Chinese
// translation, loaded at start. Returns false when the translation is not installed.
bool installChineseTranslation();
