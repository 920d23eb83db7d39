#pragma once

class QWidget;

namespace zelvan {

class CenteredScrollColumn;
class CircularProgress;
class ZelvanModuleScaffold;

// The frame the module forms share: a module scaffold whose body holds a centred spinner,
// shown while the form loads, and the form column, at most 640 wide, that starts at the top.
// The widgets belong to the scaffold; the page places the scaffold and fills the column.
class ModuleFormSkeleton {
public:
    explicit ModuleFormSkeleton(int margeVerticale = 20);

    // Lays the scaffold over the whole of `page`, without margins.
    void remplir(QWidget* page) const;

    ZelvanModuleScaffold* cadre() const { return m_cadre; }
    CircularProgress* progression() const { return m_progression; }
    CenteredScrollColumn* colonne() const { return m_colonne; }

    // While loading only the spinner shows; afterwards only the form column.
    void afficherChargement(bool enCours) const;

private:
    ZelvanModuleScaffold* m_cadre;
    CircularProgress* m_progression;
    CenteredScrollColumn* m_colonne;
};

} // namespace zelvan
