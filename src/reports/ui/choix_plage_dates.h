#pragma once

#include <QDate>
#include <functional>

class QDialog;
class QWidget;

namespace zelvan {

// The custom range of the statistics pages, asked in two pickers one after the other: the
// start, from 1 January 2000 to today, then the end, from that start to today. Cancelling
// either ends with nothing chosen; `choisi` runs only with both days.
class ChoixPlageDates {
public:
    using Choisi = std::function<void(const QDate& debut, const QDate& fin)>;

    // Opens the start picker over `parent` and returns it (the end picker follows it).
    static QDialog* demander(QWidget* parent, const QDate& debut, const QDate& fin, const QDate& aujourdHui,
                             Choisi choisi);
    // One picker: `minimum` to `maximum`, opened on `jour` held within them. `valide` gets the
    // day validated; a day before `minimum` is refused in place with `refus`.
    static QDialog* picker(QWidget* parent, const QString& titre, const QDate& jour, const QDate& minimum,
                           const QDate& maximum, const QString& refus,
                           std::function<void(const QDate&)> valide);
};

} // namespace zelvan
