// Entry of the start page; the application controller takes over from here.
document.getElementById('app').textContent = 'Pagora';
