#pragma once

#include <lumocore/LumoCoreExport.h>

// The application's set of services handed to script modules.
class LUMOCORE_API OrbServiceSetCollectionBase {
public:
    virtual ~OrbServiceSetCollectionBase();
};

class LUMOCORE_API OrbServiceSetCollectionKelvoApplication : public OrbServiceSetCollectionBase {
public:
    // The application's one collection.
    static OrbServiceSetCollectionBase* GetServiceSetCollection();
};
