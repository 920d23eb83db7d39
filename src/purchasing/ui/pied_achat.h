#pragma once

#include "purchasing/fournisseur.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace zelvan {

class SelectField;
class ZelvanButton;

// The bottom panel of the purchase page: the optional supplier with "Nouveau fournisseur",
// the payment mode, the total and "Valider". It shows what the page holds and tells it each
// choice.
class PiedAchat : public QWidget {
    Q_OBJECT
public:
    explicit PiedAchat(QWidget* parent = nullptr);

    // "Sans fournisseur" then each supplier, by name and phone; `choisi` none: no supplier.
    void setFournisseurs(const QList<Fournisseur>& fournisseurs, std::optional<qint64> choisi);
    void setFournisseur(std::optional<qint64> id);
    void setModePaiement(const std::optional<QString>& code);
    void setTotal(const QString& total);
    // While the purchase is being recorded nothing can be changed and "Valider" shows it.
    void setEtat(bool enregistrement, bool chargementFournisseurs);
    void retranslate(const std::optional<QString>& modePaiement);

    SelectField* selecteurFournisseur() const { return m_fournisseur; }
    SelectField* selecteurPaiement() const { return m_paiement; }
    ZelvanButton* boutonValider() const { return m_valider; }
    QLabel* labelTotal() const { return m_total; }

signals:
    void fournisseurChoisi(std::optional<qint64> id);
    void modePaiementChoisi(std::optional<QString> code);
    void nouveauFournisseur();
    void valider();

private:
    SelectField* m_fournisseur;
    ZelvanButton* m_nouveauFournisseur;
    SelectField* m_paiement;
    QLabel* m_total;
    ZelvanButton* m_valider;
};

} // namespace zelvan
