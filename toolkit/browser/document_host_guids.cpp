// The document host ids that the import libraries do not carry
// (IID_ICustomDoc, CGID_DocHostCommandHandler): defined here, once.
#include <initguid.h>

#include <mshtmhst.h>
