#pragma once

#include <QToolButton>
#include <functional>

class QMenu;

namespace zelvan {

// The icon-only "more" button of a card: its entries are worked out each time the menu
// opens, so that they follow the rights of the moment. Its tooltip is its accessible name.
class ActionMenuButton : public QToolButton {
    Q_OBJECT
public:
    struct Entree {
        QString texte;
        QString valeur;
    };
    using Fournisseur = std::function<QList<Entree>()>;

    explicit ActionMenuButton(const QString& infobulle, QWidget* parent = nullptr);

    void setInfobulle(const QString& infobulle);
    void setEntrees(Fournisseur fournisseur);
    // The entries the menu would offer now.
    QList<Entree> entreesActuelles() const;
    QMenu* menuActions() const { return m_menu; }

signals:
    void entreeChoisie(const QString& valeur);

private:
    void remplir();

    QMenu* m_menu;
    Fournisseur m_fournisseur;
};

} // namespace zelvan
