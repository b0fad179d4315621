// Called after each event of the browser session: a navigation's request, its response, a server
// redirect or the text of a loaded page. `status` is -1 and `method` is "" when the event has
// none; `headers` and `cookies` map names to values. Return true to end the session with that
// event (for instance once url.indexOf("code=") !== -1); "Exit Now" ends it with the last loaded
// page. console.log() and out() write to the session's console and the node's Log output. Data
// of the nodes linked to the Aux input is in the global named by each node's id, and the
// selected configuration's variables are in `env`.
function exit(method, url, status, body, headers, cookies) {
    if (status !== -1)
        console.log(status + " " + url);
    return false;
}
