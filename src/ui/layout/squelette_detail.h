#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace zelvan {

class EtatsListe;
class ZelvanButton;

// The four states of a page that reads one record (a detail, or a form opened on an existing
// record), one at a time: loading, not found, an error with "Réessayer", or the content the page
// gives. It shows them through the list states, so that a page waiting for its record looks and
// reads as a list waiting for its rows. The widgets are named after `prefixe`:
// `<prefixe>-loading`, `<prefixe>-not-found`, `<prefixe>-error`, `<prefixe>-retry`.
class SqueletteDetail : public QWidget {
    Q_OBJECT
public:
    enum class Etat { Chargement, Introuvable, Erreur, Contenu };

    // `contenu` is owned from now on.
    SqueletteDetail(const QString& prefixe, QWidget* contenu, QWidget* parent = nullptr);

    void afficherChargement();
    void afficherIntrouvable(const QString& texte);
    // The retry button's text follows the active language.
    void afficherErreur(const QString& message);
    void afficherContenu();

    // The state of a page from what it knows: its content as soon as it holds the record (a
    // reload keeps it on screen), otherwise loading while the read runs, then the read's
    // failure, then "not found".
    void suivre(bool chargement, const std::optional<QString>& erreur, bool present,
                const QString& texteIntrouvable);

    Etat etat() const;
    QWidget* contenu() const { return m_contenu; }
    QLabel* texteIntrouvable() const;
    QLabel* texteErreur() const;
    ZelvanButton* boutonReessayer() const;

signals:
    void reessayer();

private:
    EtatsListe* m_etats;
    QWidget* m_contenu;
};

} // namespace zelvan
