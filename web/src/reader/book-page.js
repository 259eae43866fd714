// Entry of the inner book page.
document.getElementById('book').textContent = '';
