#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>

class QWidget;

namespace zelvan {

class CardListModel;

// A section that a higher subsystem adds to a lower one's record sheet (the sales under a
// customer's sheet): the cards it lists under the sheet's own cards, and the figures it adds to
// the sheet's. The sheet reads the section with its own record, in the same task, and reads
// both again when a card's page says it changed something. The sheet owns its sections.
class SectionFiche : public QObject {
    Q_OBJECT
public:
    // What the read hands back from the worker, applied on the UI thread with the sheet's own.
    using Application = std::function<void()>;

    using QObject::QObject;

    // In the active language.
    virtual QString titre() const = 0;
    // Shown in place of the cards when there are none.
    virtual QString texteVide() const = 0;
    virtual CardListModel* modele() = 0;
    // The read for the record `cle`, to run on the worker; it takes what it needs of the UI
    // thread (the user's rights) when it is made.
    virtual std::function<Application()> lecture(qint64 cle) = 0;
    // The rows it adds to the sheet's figures, each a label and its value, first.
    virtual QList<QPair<QString, QString>> chiffres() const { return {}; }
    // The card `ligne` activated over `depuis`; `fin(change)` once what it opened is closed.
    virtual void activer(QWidget* depuis, int ligne, std::function<void(bool)> fin) = 0;
    // The language changed: the cards are drawn again in it.
    virtual void retraduire() {}
};

} // namespace zelvan
