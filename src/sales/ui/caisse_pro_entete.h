#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QLabel;
class QToolButton;

namespace zelvan {

class CircularProgress;

// The checkout's header: the article count, the total in the given currency, and the
// continuous scan, undo-last-scan and abandon actions. It holds no state of the sale; the
// checkout gives it its figures after every change.
class CaisseProEntete : public QWidget {
    Q_OBJECT
public:
    // From this width the actions stand on the same row as the identity and total.
    static constexpr int largeurUneLigne = 620;

    struct Etat {
        int nombreArticles = 0;
        double total = 0;
        bool enregistrementEnCours = false;
        bool peutAnnulerDernierScan = false;
        QString devise = QStringLiteral("FCFA");
    };
    struct Actions {
        std::function<void()> onScanContinu;
        std::function<void()> onAnnulerDernierScan;
        std::function<void()> onAnnulerVente;
    };

    explicit CaisseProEntete(Actions actions, QWidget* parent = nullptr);

    void setEtat(const Etat& etat);
    const Etat& etat() const { return m_etat; }
    void retraduire();

    // "1 234 567 FCFA".
    static QString texteTotal(double total, const QString& devise);

    QLabel* labelSousTitre() const { return m_sousTitre; }
    QLabel* labelTotal() const { return m_total; }
    QToolButton* boutonScanContinu() const { return m_scanContinu; }
    QToolButton* boutonAnnulerDernierScan() const { return m_annulerScan; }
    QToolButton* boutonAnnulerVente() const { return m_annulerVente; }
    CircularProgress* indicateur() const { return m_indicateur; }
    bool surUneLigne() const { return m_uneLigne; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void disposer(bool uneLigne);

    Actions m_actions;
    Etat m_etat;
    bool m_uneLigne = true;

    QBoxLayout* m_layout;
    QLabel* m_titre;
    QLabel* m_sousTitre;
    QLabel* m_libelleTotal;
    QLabel* m_total;
    QWidget* m_actionsZone;
    QToolButton* m_scanContinu;
    QToolButton* m_annulerScan;
    QToolButton* m_annulerVente;
    CircularProgress* m_indicateur;
};

} // namespace zelvan
