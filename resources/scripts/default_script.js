// Write what this node posts with out() or console.log(); each call appends, with no line break.
// Data of the nodes linked to the Aux input is in the global named by each node's id, and the
// selected configuration's variables are in `env`:
//
//     out(env.baseUrl);
//
// assert(condition, message) fails the node when the condition is false.

out("Hello from the Script node");
