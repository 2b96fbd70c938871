#pragma once

#include <functional>
#include <QString>
#include <string>

class QWidget;

namespace caldrix {

class CaldrixStore;

// --render-localization: eleven screens over a preview store, light and then
// dark, in the language the run's AppLocalization chose, so that a person
// can check a translation screen by screen. The welcome sheet, the same with
// a refused login item, settings, the tray panel, the All sources, Apps and
// Projects lists, servers, the overview, the Hall of Flame and the report
// card, 22 PNG files at one pixel a point. Measures nothing, writes no
// settings, never sets the language.
namespace LocalizationPreviewRenderer {

// Handed each screen just before it is written, with the file's name.
using Inspect = std::function<void(const QWidget &screen, const QString &file)>;

// folder as given on the command line, made absolute against the working
// folder. Every image is attempted whatever fails; the closing line
// "Rendered LANGUAGE fixtures to FOLDER" is always printed. 1 when any
// image was not written, else 0. Main thread, on the headless application.
int render(const QString &folder);

// The same over store, a preview store, which it leaves on page servers.
int render(const QString &folder, CaldrixStore &store, const Inspect &inspect = {});

} // namespace LocalizationPreviewRenderer

} // namespace caldrix
