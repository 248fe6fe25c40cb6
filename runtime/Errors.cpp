#include "runtime/Errors.h"

void RaiseRangeError()
{
    throw ERangeError();
}

void RaiseIntOverflow()
{
    throw EIntOverflow();
}
