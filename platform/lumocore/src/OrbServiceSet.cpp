#include <lumocore/OrbServiceSet.h>

OrbServiceSetCollectionBase::~OrbServiceSetCollectionBase() = default;

OrbServiceSetCollectionBase* OrbServiceSetCollectionKelvoApplication::GetServiceSetCollection() {
    // Never destroyed: modules may hold the pointer until the process ends.
    static OrbServiceSetCollectionBase* const collection =
        new OrbServiceSetCollectionKelvoApplication();
    return collection;
}
