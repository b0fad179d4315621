// Called with each text message the socket delivers (final is false), and once with "" and true
// when the session ends. Return true to end the session. What you write with out() becomes the
// node's output; console.log() writes to the session's console; socket.send(text, seconds)
// sends a text message after a delay. Data of the nodes linked to the Aux input is in the global
// named by each node's id, and the selected configuration's variables are in `env`.
function exit(message, final) {
    if (final)
        return true;
    console.log(message);
    out(message + "\n");
    return false;
}
