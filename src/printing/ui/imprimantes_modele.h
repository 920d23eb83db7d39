#pragma once

#include "printing/imprimante_configuree.h"
#include "ui/lists/card_list_model.h"

#include <QList>

namespace zelvan {

// The cards of the printer list: the name with a "Par défaut" chip on the default printer,
// the connection and the paper width under it, and one button that opens the card's menu.
class ImprimantesModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    static QString actionMenu() { return QStringLiteral("menu"); }

    void remplacer(QList<ImprimanteConfiguree> imprimantes);
    // The texts again (a change of language).
    void rafraichir();
    const QList<ImprimanteConfiguree>& imprimantes() const { return m_imprimantes; }

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

    // "Réseau Wi-Fi · 80 mm".
    static QString ligneConnexion(const ImprimanteConfiguree& imprimante);

private:
    QList<ImprimanteConfiguree> m_imprimantes;
};

} // namespace zelvan
