#pragma once

#include <QDate>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace zelvan {

// The date picker of the purchase pages: a calendar over `depuis` limited to the days from
// `minimum` to `maximum`, opened on `initiale`; `choix` receives the validated day, or
// nothing when the picker is cancelled or dismissed. Returns the dialog on screen.
QDialog* ouvrirChoixDateAchat(QWidget* depuis, const QString& titre, const QDate& initiale,
                              const QDate& minimum, const QDate& maximum,
                              std::function<void(std::optional<QDate>)> choix);

} // namespace zelvan
