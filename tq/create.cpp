#include "tq/commands.h"
namespace tq::cli {
int runCreate(Context& context, const CreateOptions&) { return complain(context, "todo"); }
}
