#pragma once

#include "cash/depense.h"
#include "ui/lists/card_list_model.h"
#include "ui/theme/glyphes.h"

#include <QColor>
#include <QList>

namespace zelvan {

// The expense cards: the mode's badge, the description with its amount, the reference and
// the chips of the category, the date, the mode and the beneficiary when there is one.
class DepensesModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void remplacer(const QList<Depense>& depenses);
    const QList<Depense>& depenses() const { return m_depenses; }
    // Relabels in the active language.
    void rafraichir();

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;

    static Glyphes::Glyphe glypheMode(const QString& mode);
    static QColor couleurMode(const QString& mode);
    // Rounded to a whole number, grouped by three, then " FCFA" (a fixed text).
    static QString montant(double valeur);
    // dd/MM/yyyy; a text that does not read as a date is shown as stored.
    static QString date(const QString& iso);

private:
    QList<Depense> m_depenses;
};

} // namespace zelvan
