// Ending the process with an exit status.
#pragma once

namespace lowmode {

// Ends the process with `status`; open streams are flushed.
[[noreturn]] void end_process(int status);

}  // namespace lowmode
